program AskName;

uses
  Greeting;

var
  Name: string;

begin
  Write('Your name: ');
  ReadLn(Name);
  WriteLn(GreetingFor(Name));
end.
