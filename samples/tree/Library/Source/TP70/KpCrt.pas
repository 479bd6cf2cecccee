unit KpCrt;

{ Text screen helpers in the manner of the old Crt unit. }

interface

procedure WriteCentered(const S: string; Width: Integer);
procedure WriteRule(Width: Integer);

implementation

procedure WriteCentered(const S: string; Width: Integer);
var
  Left: Integer;
begin
  Left := (Width - Length(S)) div 2;
  if Left > 0 then
    Write('': Left);
  WriteLn(S);
end;

procedure WriteRule(Width: Integer);
var
  I: Integer;
begin
  for I := 1 to Width do
    Write('-');
  WriteLn;
end;

end.
