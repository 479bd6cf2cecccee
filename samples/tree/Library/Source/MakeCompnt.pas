unit MakeCompnt;

{ Make file of the component group. }

interface

uses
  KpCompnt;

implementation

end.
